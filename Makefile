# Conveniences for those who have make: `make run` and `make test` call ./tarnwick.sh, which
# installs what is missing, builds with CMake and starts the program or runs every test.
# The sanitizer, benchmark and fuzz builds each have a folder of their own.
JOBS ?= $(shell nproc)
export JOBS

.PHONY: build run test sanitize tsan bench fuzz clean

build:
	./tarnwick.sh build

run:
	./tarnwick.sh run

test:
	./tarnwick.sh test

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON -DTARNWICK_WERROR=ON
	cmake --build build-sanitize -j $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# The threaded tests (CTest label "threaded": the scheduler and the weighing
# engine, in process) under ThreadSanitizer; only their executables and the
# core are built. A race or a lock inversion fails the test that met it.
tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TSAN=ON -DTARNWICK_WERROR=ON
	cmake --build build-tsan -j $(JOBS) --target threaded_tests
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -L threaded

clean:
	rm -rf build build-*

# Benchmarks: each prints its figure (ns per number, MB/s, ms and peak
# memory); the speed tables come last and set every figure beside its goal.
# The one of `signal` runs the program beside its peer in numpy and scipy
# (bench/signal_peer.py, by /usr/bin/python3) and writes a day's record of
# about 3.5 GB to the temporary folder for a while.
# The notation and the reader run nine times each, the notation's benchmarks
# in random turns, so that a burst of load on the host falls on few runs of
# any one figure; the table takes the medians.
bench:
	@dpkg -s libbenchmark-dev >/dev/null 2>&1 || { echo "make bench needs Google Benchmark: apt-get install libbenchmark-dev" >&2; exit 1; }
	@dpkg -s python3-scipy >/dev/null 2>&1 || { echo "make bench needs numpy and scipy for the peer of signal: apt-get install python3-scipy" >&2; exit 1; }
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCHMARKS=ON
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/notation_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true --benchmark_out=build-bench/notation.json --benchmark_out_format=json
	./build-bench/bench/reader_bench --benchmark_repetitions=9 --benchmark_out=build-bench/reader.json --benchmark_out_format=json
	./build-bench/bench/whole_run_bench
	./build-bench/bench/signal_bench --benchmark_repetitions=5 --benchmark_out=build-bench/signal.json --benchmark_out_format=json
	./build-bench/bench/speed_table build-bench/tarnwick build-bench/bench/io_floor \
	  build-bench/bench/fscanf_way build-bench/notation.json build-bench/reader.json \
	  build-bench/bench/tarnwick_free_numbers
	./build-bench/bench/signal_speed build-bench/tarnwick bench/signal_peer.py build-bench/signal.json

# Fuzz targets, built with clang and libFuzzer under the sanitizers; each
# runs for FUZZ_SECONDS on its seed corpus. The table reader's target takes
# inputs of up to 16 KiB (libFuzzer would otherwise choose a length from its
# short seeds), so that its lines reach several kilobytes, far beyond the
# small buffers it also reads them through; a seed of long lines starts it
# there.
FUZZ_SECONDS ?= 20
fuzz:
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_FUZZ=ON -DTARNWICK_SANITIZE=ON -DTARNWICK_TESTS=OFF -DTARNWICK_WERROR=ON
	cmake --build build-fuzz -j $(JOBS)
	for target in reader_fuzz dialogue_fuzz notation_fuzz table_reader_fuzz; do \
	  case $$target in table_reader_fuzz) max_len=-max_len=16384 ;; *) max_len= ;; esac; \
	  mkdir -p fuzz/corpus-work/$$target && \
	  ./build-fuzz/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $$max_len \
	    fuzz/corpus-work/$$target fuzz/corpus/$$target || exit 1; \
	done
