# Two commands for a newcomer: `make run` and `make test`. `make` alone builds build/lcfit.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 30

.PHONY: all build run test test-release test-sanitize test-tsan test-fuzz deps-build deps-test clean verify-sincos bench

all: build

deps-build:
	@tools/ensure-deps.sh build

deps-test:
	@tools/ensure-deps.sh test

build: deps-build
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLCFIT_TESTS=OFF -DLCFIT_BENCH=OFF >/dev/null
	cmake --build build -j $(JOBS) --target lcfit lcplot lcimport lcscan lcfit_python

run: build
	./build/lcfit

# Every program (lcfit and the helpers that exist) into $(PREFIX)/bin, the README into
# $(PREFIX)/share/doc/lcfit.
PREFIX ?= /usr/local
.PHONY: install
install: build
	cmake --build build -j $(JOBS)
	cmake --install build --prefix "$(PREFIX)"

test: deps-test test-release test-sanitize test-tsan test-fuzz

# The tests build in their own folder, so that `make` and `make test` do not reconfigure each
# other's build with opposite options.
test-release:
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DLCFIT_TESTS=ON -DLCFIT_BENCH=ON >/dev/null
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLCFIT_SANITIZE=ON -DLCFIT_BENCH=OFF >/dev/null
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer on the threaded fit runs: the pipeline's own tests, the fast path's counts made
# on every thread, the dialogue cases with the fits of each run on eight workers, and the scans of
# the analysis library.
test-tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLCFIT_TSAN=ON -DLCFIT_BENCH=OFF >/dev/null
	cmake --build build-tsan -j $(JOBS) --target lcfit fit_tests e2e_tests analysis_tests
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) \
	  -R '(Pipeline|ThreadedRun|WorkerCount|FastPathCounts|^Workers8[.]|PeriodScan|SplitPool|LargeKernelsSplit)'

test-fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLCFIT_FUZZ=ON -DLCFIT_TESTS=OFF -DLCFIT_BENCH=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	tools/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

# Every dialogue case through the program and through the independent model of
# tools/reference_model.py, transcripts and files compared byte for byte.
.PHONY: compare
compare: build
	@differ=0; for case in tests/e2e/cases/*/; do \
	  tools/compare_with_reference.sh "$$case" build/lcfit || differ=$$((differ + 1)); \
	done; echo "$$differ case(s) differ"; [ $$differ -eq 0 ]

# Every float angle below 2^13 in magnitude, both signs (every k x phi the program can form),
# through the fast sine and cosine of every vector target the processor has and the reference:
# about 2.3 CPU-minutes, 14 s on 12 cores of a Zen 5 EPYC; all cores unless VERIFY_THREADS is set.
# The Release tests run it too. VERIFY_EXPONENT=30 goes up to 2^30 (about 3.5 CPU-minutes).
VERIFY_THREADS ?= $(JOBS)
VERIFY_EXPONENT ?= 13
verify-sincos: deps-test
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DLCFIT_TESTS=ON -DLCFIT_BENCH=ON >/dev/null
	cmake --build build-test -j $(JOBS) --target verify_sincos
	./build-test/verify_sincos --threads $(VERIFY_THREADS) --exponent $(VERIFY_EXPONENT)

# lcfit side by side with astropy's chi2 and fastchi2 periodograms on the same observations and
# trial periods (all cores, then one core, then one core on the AVX2 kernels), then the kernel
# benchmarks; each prints the processor and the vector target that ran; then lcscan beside the
# dialogue and astropy on one grid, a survey-length lcscan on one core and on all, and lcplot
# drawing a million trial periods. Installs python3-astropy.
bench:
	@tools/ensure-deps.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLCFIT_TESTS=OFF -DLCFIT_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS) --target lcfit lcscan lcplot lcfit_bench lcfit_python
	/usr/bin/python3 bench/side_by_side.py --lcfit build-bench/lcfit --reference
	/usr/bin/python3 bench/side_by_side.py --lcfit build-bench/lcfit --taskset 0 --cases 1
	LCFIT_VECTOR_TARGET=avx2 /usr/bin/python3 bench/side_by_side.py --lcfit build-bench/lcfit --taskset 0 --cases 1
	PYTHONPATH=build-bench/python /usr/bin/python3 bench/python_bench.py --objects 600
	PYTHONPATH=build-bench/python /usr/bin/python3 bench/survey_bench.py --objects 10000
	./build-bench/lcfit_bench
	/usr/bin/python3 bench/lcscan_side_by_side.py --build build-bench
	/usr/bin/python3 bench/long_scan.py --lcscan build-bench/lcscan
	/usr/bin/python3 bench/lcplot_size.py --lcplot build-bench/lcplot

clean:
	rm -rf build build-test build-sanitize build-tsan build-fuzz build-bench
