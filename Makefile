# Two commands for a newcomer: `make run` and `make test`. `make` alone builds build/lcfit.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 30

.PHONY: all build run test test-release test-sanitize test-fuzz deps-build deps-test clean

all: build

deps-build:
	@tools/ensure-deps.sh build

deps-test:
	@tools/ensure-deps.sh test

build: deps-build
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLCFIT_TESTS=OFF -DLCFIT_BENCH=OFF >/dev/null
	cmake --build build -j $(JOBS) --target lcfit lcplot lcimport

run: build
	./build/lcfit

# Every program (lcfit and the helpers that exist) into $(PREFIX)/bin, the README into
# $(PREFIX)/share/doc/lcfit.
PREFIX ?= /usr/local
.PHONY: install
install: build
	cmake --build build -j $(JOBS)
	cmake --install build --prefix "$(PREFIX)"

test: deps-test test-release test-sanitize test-fuzz

test-release:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLCFIT_TESTS=ON -DLCFIT_BENCH=ON >/dev/null
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLCFIT_SANITIZE=ON -DLCFIT_BENCH=OFF >/dev/null
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

test-fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLCFIT_FUZZ=ON -DLCFIT_TESTS=OFF -DLCFIT_BENCH=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	tools/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-sanitize build-fuzz
