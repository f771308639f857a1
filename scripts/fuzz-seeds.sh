#!/usr/bin/env bash
# Assembles the seed folders of the fuzz targets from the small committed seeds, the test
# fixtures and the shared corpus (excerpts of it, referenced by path, never committed).
# Usage: scripts/fuzz-seeds.sh OUTPUT_FOLDER    (makes OUTPUT_FOLDER/<target>/)
set -euo pipefail
cd "$(dirname "$0")/.."

output=${1:?usage: scripts/fuzz-seeds.sh OUTPUT_FOLDER}
corpus=${KAVREL_CORPUS_DIR:-$PWD/../shared/corpus}

rm -rf "$output"
for target in listing definition ini wine_registry baseline build_log calls; do
  mkdir -p "$output/$target"
  cp fuzz/seeds/$target/* "$output/$target/" 2>/dev/null || true
  cp tests/fixtures/fuzz/$target/* "$output/$target/" 2>/dev/null || true
done

python3 - "$output" "$corpus" <<'EOF'
import os, sys, glob

output, corpus = sys.argv[1], sys.argv[2]
languages = {'vp': 0, 'vc': 1, 'vb': 2}  # the listing target's first byte: .vpas, .c, .vbas
project_extensions = {'.' + language + 'x' + family
                      for language in ('vp', 'vc', 'vb') for family in ('pi', 'ds', '32')}

def listing_excerpt(data):
    """The head of the code part, the routines section and the variables section, each cut short,
    so that a seed stays a few kilobytes and still has every region."""
    lines = data.split(b'\n')
    keep = lines[:60]
    for title in (b'//** Routines locations **', b'//** Variables locations **'):
        for i, line in enumerate(lines):
            if line.strip() == title:
                keep += lines[max(0, i - 40):i + 40] if title.startswith(b'//** R') else lines[i:i + 60]
                break
    return b'\n'.join(keep)

def write(target, name, data):
    with open(os.path.join(output, target, name), 'wb') as f:
        f.write(data)

for path in sorted(glob.glob('tests/fixtures/*.lst')):
    write('listing', 'fixture-' + os.path.basename(path), b'\x05' + open(path, 'rb').read())

for folder in sorted(glob.glob(os.path.join(corpus, 'listings', '*'))):
    name = os.path.basename(folder)
    listing = os.path.join(folder, 'Project.lst')
    if not os.path.exists(listing):
        continue
    # The project file by its extension: the folder also holds the listing and often the build log.
    projects = [p for p in glob.glob(os.path.join(folder, 'Project.*'))
                if os.path.splitext(p)[1].lower() in project_extensions]
    log = os.path.join(folder, 'Project.log')
    if os.path.exists(log):
        write('build_log', 'corpus-' + name, open(log, 'rb').read())
    choice = 0
    for project in projects:
        choice = languages.get(os.path.splitext(project)[1][1:3].lower(), 0)
        write('ini', 'corpus-' + name, b'\x00\x04Name' + open(project, 'rb').read())
    write('listing', 'corpus-' + name, bytes([choice]) + listing_excerpt(open(listing, 'rb').read()))

for path in sorted(glob.glob(os.path.join(corpus, 'defs', '*'))):
    lines = open(path, 'rb').read().split(b'\n')
    marker = next((i for i, l in enumerate(lines) if b'working space registers' in l.lower()), 0)
    write('definition', 'corpus-' + os.path.basename(path), b'\n'.join(lines[max(0, marker - 5):marker + 120]))
EOF

# The baseline target: the JSON reports of the corpus projects, as CI keeps them, when a build of
# kavrel-report is there (make test builds it before the fuzz stage).
report=${KAVREL_REPORT:-build/kavrel-report}
if [[ -x $report ]]; then
  for project in "$corpus"/listings/*/Project.v[pcb]x*; do
    name=$(basename "$(dirname "$project")")
    "$report" --unit All__ --order size --format json "$project" >"$output/baseline/corpus-$name.json" 2>/dev/null ||
      rm -f "$output/baseline/corpus-$name.json"
  done
fi

for target in listing definition ini wine_registry baseline build_log calls; do
  echo "seeds for $target: $(ls "$output/$target" | wc -l)"
done
