# Thin wrappers over scripts/. `make run`, `make build` and `make package` install the
# packages that building and running need; `make test` and `make bench` add those of the
# tests and the benchmarks.
.PHONY: run test build bench package fuzz clean

run:
	./scripts/run

test:
	./scripts/test

build:
	./scripts/install-deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build

bench:
	./scripts/install-deps test
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build
	./scripts/bench

# The Debian package, build/mirabo_<version>_<arch>.deb.
package: build
	cmake --build build --target package

# Each fuzz target of fuzz/ for FUZZ_SECONDS on its corpus (clang needed).
FUZZ_SECONDS ?= 60
fuzz:
	./scripts/install-deps test
	./scripts/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-fuzz
