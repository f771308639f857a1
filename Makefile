# Kavrel: `make run` installs, builds and opens the example; `make test` installs, builds and tests;
# `make package` builds the Debian package (build/kavrel_*.deb).
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_GENERATOR ?= Ninja
JOBS ?= $(shell nproc)
PROJECT ?= $(CURDIR)/examples/Blink/Blink.vpxpi
WINEPREFIX_EXAMPLE ?= $(CURDIR)/examples/wineprefix

.PHONY: deps build run test test-normal test-sanitize bench package clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	WINEPREFIX="$(WINEPREFIX_EXAMPLE)" ./$(BUILD)/kavrel "$(PROJECT)"

test: deps
	bash scripts/test.sh

package: deps
	cmake -S . -B $(BUILD) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(BUILD) -j $(JOBS) --target package

bench: deps
	cmake -S . -B build-bench -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Release -DKAVREL_BENCH=ON -DKAVREL_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/kavrel-bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench build-windows build-fuzz
