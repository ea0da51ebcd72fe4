# Two commands do all the set-up: `make run` builds and starts the program,
# `make test` builds and runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run build test sanitize bench fuzz clean

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/tarnwick

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-*

# Benchmarks: each prints its figure (ns per number, MB/s, ms and peak memory).
bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCHMARKS=ON
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/notation_bench
	./build-bench/bench/reader_bench
	./build-bench/bench/whole_run_bench

# Fuzz targets, built with clang and libFuzzer under the sanitizers; each
# runs for FUZZ_SECONDS on its seed corpus.
FUZZ_SECONDS ?= 20
fuzz:
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_FUZZ=ON -DTARNWICK_SANITIZE=ON -DTARNWICK_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	for target in reader_fuzz dialogue_fuzz notation_fuzz; do \
	  mkdir -p fuzz/corpus-work/$$target && \
	  ./build-fuzz/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    fuzz/corpus-work/$$target fuzz/corpus/$$target || exit 1; \
	done
