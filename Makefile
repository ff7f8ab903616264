# Entry points. `make test` sets up everything it needs on a fresh clone.
.PHONY: test clean

test:
	@tools/test.sh

clean:
	rm -rf build
