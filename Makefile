# Entry points. `make test` sets up everything it needs on a fresh clone.
.PHONY: test bench fuzz clean

# Seconds the fuzz targets run for: `make fuzz FUZZ_SECONDS=600`.
FUZZ_SECONDS ?= 60

test:
	@tools/test.sh

# Release build of the core with the Google Benchmark binary, then a run of it.
bench:
	@WEXLA_NEED_BENCHMARK=1 tools/ensure-build-tools.sh
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DWEXLA_BUILD_BENCH=ON -DWEXLA_BUILD_PYTHON=OFF >/dev/null
	cmake --build build/bench --target wexla_bench
	build/bench/bench/wexla_bench

fuzz:
	@FUZZ_SECONDS=$(FUZZ_SECONDS) tools/fuzz.sh

clean:
	rm -rf build
