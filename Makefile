# make test   install what is missing, build with ASan+UBSan, run every test
# make run    install what is missing, optimised build, start the program
# make bench  optimised benchmarks (medians; never pass/fail on time)
# make fuzz   build the libFuzzer targets with clang and run each for FUZZ_SECONDS
JOBS ?= $(shell nproc)
ASAN_DIR := build/asan
RELEASE_DIR := build/release
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_engine_config fuzz_game_config fuzz_script_values fuzz_feed

.PHONY: deps test run bench fuzz clean

deps:
	bash scripts/install-deps.sh

test: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYRIG_SANITIZE=ON -DTALLYRIG_BUILD_BENCH=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

release: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTALLYRIG_BUILD_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: release
	@if [ -x $(RELEASE_DIR)/app/tallyrig ]; then \
	  $(RELEASE_DIR)/app/tallyrig; \
	else \
	  echo "The program was not built: $(RELEASE_DIR)/app/tallyrig needs the window capture and the user-interface host libraries."; exit 1; \
	fi

bench: release
	@for b in $(RELEASE_DIR)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; \
	  echo "== $$b"; "$$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; \
	done

fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYRIG_FUZZ=ON -DTALLYRIG_BUILD_TESTS=OFF -DTALLYRIG_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR) --target $(FUZZ_TARGETS) -j $(JOBS)
	bash fuzz/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build
