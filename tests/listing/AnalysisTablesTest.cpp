// Tests of the analysis tables: AddUnit and the address-use map.
#include "core/listing/AnalysisTables.h"
#include "core/text/KavrelError.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace kavrel;

namespace {

// Exercises two separate things: a unit list that keeps one entry per exact name, and a map that
// answers how many variables cover an address. This helper makes the variables, each covering the
// addresses from its start up to start plus size, exclusive. Map tests hand a whole set to build
// and then query single addresses, ranges or totals. Hand-worked cases fix the edges, and a
// randomized test compares the map with a plain per-address count.
VariableItem Variable(std::uint32_t address, std::uint32_t size, const std::string& module = "M") {
    VariableItem variable;
    variable.name = "v";
    variable.address = address;
    variable.size = size;
    variable.unit = module;
    return variable;
}

}  // namespace

TEST(AddModuleTest, AppendsOnceAndCountsLetterCaseApart) {
    AnalysisTables tables;
    tables.addUnit("Motor");
    tables.addUnit("Motor");
    EXPECT_EQ(tables.units.size(), 1u);
    EXPECT_EQ(tables.realUnitCount, 1u);
    tables.addUnit("MOTOR");
    // An empty name is a unit like any other: it is added once, and its repeat is dropped.
    tables.addUnit("");
    tables.addUnit("");
    ASSERT_EQ(tables.units.size(), 3u);
    EXPECT_EQ(tables.realUnitCount, 3u);
    EXPECT_EQ(tables.units[1].name, "MOTOR");
    EXPECT_EQ(tables.units[2].name, "");
}

TEST(AddModuleTest, ClearForgetsTheNames) {
    AnalysisTables tables;
    tables.addUnit("Motor");
    tables.clear();
    EXPECT_TRUE(tables.units.empty());
    EXPECT_EQ(tables.realUnitCount, 0u);
    // Had clear emptied only the list and kept a record of names seen, this add would pass for a
    // repeat and the list would stay empty.
    tables.addUnit("Motor");
    EXPECT_EQ(tables.units.size(), 1u);
}

TEST(AddModuleTest, The65536thUnitIsAClearError) {
    AnalysisTables tables;
    for (int i = 0; i < 65535; ++i) tables.addUnit("U" + std::to_string(i));
    EXPECT_EQ(tables.realUnitCount, 65535u);
    tables.addUnit("U7");  // already there: no count, no error
    try {
        tables.addUnit("one more");
        FAIL() << "no error";
    } catch (const KavrelError& error) {
        EXPECT_NE(std::string(error.what()).find("65535 units/modules"), std::string::npos);
    }
    // The refused name must leave the list as it was.
    EXPECT_EQ(tables.units.size(), 65535u);
}

TEST(AddressUseMapTest, SharedAddressCountsTwoAndUnknownIsNotCounted) {
    AddressUseMap use;
    // The first variable covers 32 to 35 and the second 34 to 35, so 34 and 35 count two. The
    // third spans 33 to 42 but has no known unit, so 33 stays at one and 36 at zero.
    use.build({Variable(32, 4), Variable(34, 2), Variable(33, 10, UnknownUnit)});
    EXPECT_EQ(use.countAt(31), 0u);
    EXPECT_EQ(use.countAt(32), 1u);
    EXPECT_EQ(use.countAt(34), 2u);
    EXPECT_EQ(use.countAt(35), 2u);
    EXPECT_EQ(use.countAt(36), 0u);
    EXPECT_EQ(use.sharedAddresses(32, 4), 2u);
    EXPECT_EQ(use.sharedAddresses(34, 2), 2u);
    // Each address in use counts once however many variables share it: 32, 33, 34 and 35.
    EXPECT_EQ(use.addressesInUse(), 4u);
}

TEST(AddressUseMapTest, HighAddressesAndLargeSizesWork) {
    AddressUseMap use;
    // Far beyond the 150000 of a fixed array, up to the highest masked address.
    use.build({Variable(0xA0000000u & 0x1FFFFFFFu, 8), Variable(0x7FFFF, 1), Variable(0x7FFFF, 4),
               Variable(0x1FFFFFFF, 0xFFFFFFFFu), Variable(0x1FFFFFFF, 1)});
    EXPECT_EQ(use.countAt(0x7FFFF), 2u);
    // Of the four addresses asked for, only the first is also covered by the one-byte variable.
    EXPECT_EQ(use.sharedAddresses(0x7FFFF, 4), 1u);
    EXPECT_EQ(use.countAt(0x1FFFFFFF), 2u);
    // The last address of the largest variable lies beyond 32 bits, so the sum is made in 64 bits;
    // the next address is already free.
    EXPECT_EQ(use.countAt(0x1FFFFFFFull + 0xFFFFFFFEull), 1u);
    EXPECT_EQ(use.countAt(0x1FFFFFFFull + 0xFFFFFFFFull), 0u);
    EXPECT_EQ(use.sharedAddresses(0x1FFFFFFF, 0xFFFFFFFFu), 1u);
}

TEST(AddressUseMapTest, AgreesWithCountingEveryAddress) {
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<VariableItem> variables;
        std::map<std::uint64_t, std::uint64_t> counts;
        const int n = 1 + int(random() % 40);
        for (int i = 0; i < n; ++i) {
            const bool unknown = random() % 4 == 0;
            // Addresses reach 199 and sizes 12, so nothing lies above 210 and the scan below 230
            // sees every address in use.
            VariableItem v = Variable(std::uint32_t(random() % 200), std::uint32_t(1 + random() % 12),
                                      unknown ? UnknownUnit : "M");
            if (!unknown) {
                for (std::uint64_t a = v.address; a < std::uint64_t(v.address) + v.size; ++a) ++counts[a];
            }
            variables.push_back(v);
        }
        AddressUseMap use;
        use.build(variables);
        std::uint64_t inUse = 0;
        for (std::uint64_t a = 0; a < 230; ++a) {
            // Looking with count first matters: indexing a missing address would insert it, and
            // the next line would take it for one in use.
            ASSERT_EQ(use.countAt(a), counts.count(a) ? counts[a] : 0) << "address " << a;
            if (counts.count(a)) ++inUse;
        }
        EXPECT_EQ(use.addressesInUse(), inUse);
        for (int probe = 0; probe < 50; ++probe) {
            const std::uint64_t start = random() % 220;
            const std::uint64_t size = 1 + random() % 20;
            std::uint64_t shared = 0;
            for (std::uint64_t a = start; a < start + size; ++a) {
                if (counts.count(a) && counts[a] >= 2) ++shared;
            }
            ASSERT_EQ(use.sharedAddresses(start, size), shared) << start << " " << size;
        }
        // Each variable's own figure, found while the map was built, and none for another table.
        for (std::size_t v = 0; v < variables.size(); ++v) {
            const std::optional<std::uint64_t> own = use.sharedAddressesOfVariable(v, variables.size());
            ASSERT_TRUE(own.has_value());
            // A variable of unknown unit has a figure of zero, not a missing one, even where known
            // variables overlap its addresses.
            if (variables[v].unit == UnknownUnit) {
                EXPECT_EQ(*own, 0u);
            } else {
                EXPECT_EQ(*own, use.sharedAddresses(variables[v].address, variables[v].size))
                    << "variable " << v;
            }
        }
        // The table size passed must match the one built from; otherwise no figure is given, even
        // for a valid index.
        EXPECT_FALSE(use.sharedAddressesOfVariable(0, variables.size() + 1).has_value());
    }
}

TEST(AddressUseMapTest, EmptyAndClearedMapsCountNothing) {
    AddressUseMap use;
    EXPECT_EQ(use.countAt(0), 0u);
    EXPECT_EQ(use.sharedAddresses(0, 10), 0u);
    use.build({Variable(0, 2), Variable(0, 2)});
    EXPECT_EQ(use.sharedAddresses(0, 2), 2u);
    use.clear();
    EXPECT_EQ(use.countAt(0), 0u);
    EXPECT_EQ(use.addressesInUse(), 0u);
}
