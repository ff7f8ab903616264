# Entry points. `make test` sets up everything it needs on a fresh clone.
.PHONY: test fuzz clean

# Seconds the fuzz targets run for: `make fuzz FUZZ_SECONDS=600`.
FUZZ_SECONDS ?= 60

test:
	@tools/test.sh

fuzz:
	@FUZZ_SECONDS=$(FUZZ_SECONDS) tools/fuzz.sh

clean:
	rm -rf build
