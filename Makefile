# Entry points. `make test` sets up everything it needs on a fresh clone.
.PHONY: test demo bench bench-python fuzz clean

# Seconds the fuzz targets run for: `make fuzz FUZZ_SECONDS=600`.
FUZZ_SECONDS ?= 60

test:
	@tools/test.sh

# Builds the module and runs the examples: the first thing to try.
demo:
	@tools/demo.sh

# Release build of the core with the Google Benchmark binary, then a run of it,
# kept on the processor it starts on: this machine's processors can run at
# different speeds, and a row's ratio to its floor compares two rows.
bench:
	@WEXLA_NEED_BENCHMARK=1 tools/ensure-build-tools.sh
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DWEXLA_BUILD_BENCH=ON -DWEXLA_BUILD_PYTHON=OFF >/dev/null
	cmake --build build/bench --target wexla_bench
	taskset -c "$$(cut -d' ' -f39 /proc/self/stat)" build/bench/bench/wexla_bench

# Throughput of update and update_batch from Python (samples per second).
bench-python:
	@tools/bench-python.sh

fuzz:
	@FUZZ_SECONDS=$(FUZZ_SECONDS) tools/fuzz.sh

clean:
	rm -rf build
