#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each one for a while on seeds made from
# the test samples: the image loaders (bmp tiff png jpeg) and the host's data
# (scs: print data laid out into pages; tag: a page's command file drawn).
#   QOD_FUZZ_SECONDS  time per target (default 60)
#   QOD_FUZZ_DIR      build folder (default build-fuzz)
#   QOD_FUZZ_TARGETS  the targets to run (default all: bmp tiff png jpeg scs tag)
# The corpus grows in <build>/fuzz-corpus/<target>; an input that breaks a
# target is kept as <build>/fuzz-crash-<target>-*.
set -euo pipefail
QOD_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$QOD_ROOT/scripts/deps.sh"
qod_install_deps
BUILD=${QOD_FUZZ_DIR:-$QOD_ROOT/build-fuzz}
SECONDS_EACH=${QOD_FUZZ_SECONDS:-60}
LOADERS=(bmp tiff png jpeg)
# The targets of the host's data: the print data interpreter with its page
# layer (scs), and the tag language through a whole page (tag).
DATI=(scs tag)
# QOD_FUZZ_TARGETS names the targets to run, blank-separated (default: all),
# for example "scs tag" or "tiff".
if [ -n "${QOD_FUZZ_TARGETS:-}" ]; then
  qod_fuzz_scegli() {
    local -n lista=$1
    local tenuti=() t
    for t in "${lista[@]}"; do [[ " $QOD_FUZZ_TARGETS " == *" $t "* ]] && tenuti+=("$t"); done
    lista=("${tenuti[@]}")
  }
  qod_fuzz_scegli LOADERS
  qod_fuzz_scegli DATI
fi

echo "== fuzz build in $BUILD"
CC=clang CXX=clang++ cmake -S "$QOD_ROOT" -B "$BUILD" -G Ninja -DQOD_FUZZ=ON -DQOD_SANITIZE=ON \
  -DQOD_BUILD_GUI=OFF -DQOD_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)" --target qod_imaging_semi "${LOADERS[@]/#/fuzz_}"

SEEDS="$BUILD/fuzz-seeds"
rm -rf "$SEEDS"
"$BUILD/platform/imaging/fuzz/qod_imaging_semi" "$SEEDS"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for l in "${LOADERS[@]}"; do
  corpus="$BUILD/fuzz-corpus/$l"
  mkdir -p "$corpus"
  echo "== fuzz_$l for ${SECONDS_EACH}s"
  # The loaders keep the layer's limit of 256 MiB: an allocation past it
  # and 16 MB is a finding, and so is a load whose own peak of resident
  # memory passes it (the target measures each load, with what
  # AddressSanitizer adds), and one whose counted work passes its bound (a
  # load that loads past it, or goes on past it: the target checks each
  # load's count; the time-out stays for work no count sees). The process as
  # a whole, with the fuzzer's corpus of inputs of megabytes growing through
  # a run, is held to 1 GB.
  # Inputs of up to 8 MB, as large as the shapes of the seeds.
  if ! "$BUILD/platform/imaging/fuzz/fuzz_$l" -max_total_time="$SECONDS_EACH" -timeout=10 \
      -max_len=8388608 -malloc_limit_mb=272 -rss_limit_mb=1024 -print_final_stats=1 \
      -artifact_prefix="$BUILD/fuzz-crash-$l-" "$corpus" "$SEEDS/$l" 2>"$BUILD/fuzz-$l.log"; then
    echo "fuzz_$l found a failing input; see $BUILD/fuzz-$l.log" >&2
    status=1
  fi
  grep -E "stat::number_of_executed_units|stat::new_units_added" "$BUILD/fuzz-$l.log" || true
done

# The targets of the host's data, seeded from the stand-in host's sample spool
# files and the tag kinds. A single allocation past the limit is a finding:
# the print data's layout holds nothing near 32 MB, and a page's images,
# text and barcode planes are held to 32 MiB (fuzz_tag holds the image layer
# to 4 MiB an image).
if [ ${#DATI[@]} -gt 0 ]; then
  cmake --build "$BUILD" --parallel "$(nproc)" --target qod_fuzz_semi_dati "${DATI[@]/#/fuzz_}"
  SEMI_DATI="$BUILD/fuzz-seeds-dati"
  rm -rf "$SEMI_DATI"
  "$BUILD/fuzz/qod_fuzz_semi_dati" "$SEMI_DATI"
  declare -A QOD_FUZZ_MALLOC=([scs]=32 [tag]=48)
  declare -A QOD_FUZZ_TIMEOUT=([scs]=10 [tag]=60)
  # Print data past two blocks of 8186 bytes (a control is fetched again
  # across a block's end); command files of a few hundred lines.
  declare -A QOD_FUZZ_LUNGHEZZA=([scs]=20000 [tag]=4096)
  # Print data is tried at every length from the start.
  declare -A QOD_FUZZ_CRESCITA=([scs]=0 [tag]=100)
  for d in "${DATI[@]}"; do
    corpus="$BUILD/fuzz-corpus/$d"
    mkdir -p "$corpus"
    echo "== fuzz_$d for ${SECONDS_EACH}s"
    # The inputs that once broke a target are run again first, from fuzz/casi.
    if ! "$BUILD/fuzz/fuzz_$d" -max_total_time="$SECONDS_EACH" -timeout="${QOD_FUZZ_TIMEOUT[$d]}" \
        -max_len="${QOD_FUZZ_LUNGHEZZA[$d]}" -len_control="${QOD_FUZZ_CRESCITA[$d]}" -rss_limit_mb=2048 \
        -malloc_limit_mb="${QOD_FUZZ_MALLOC[$d]}" -print_final_stats=1 \
        -artifact_prefix="$BUILD/fuzz-crash-$d-" "$corpus" "$QOD_ROOT/fuzz/casi/$d" "$SEMI_DATI/$d" \
        2>"$BUILD/fuzz-$d.log"; then
      echo "fuzz_$d found a failing input; see $BUILD/fuzz-$d.log" >&2
      status=1
    fi
    grep -E "stat::number_of_executed_units|stat::new_units_added" "$BUILD/fuzz-$d.log" || true
  done
fi
exit $status
