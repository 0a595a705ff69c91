# The whole set-up and every routine task in one place. See README.md.
#   make run    set up, build, start tenodorix on the demo GeoPackage
#   make run-markdown  set up, build, start tenopenno on samples/welcome.md
#   make test   set up, build with the sanitizers, run every test (fuzz smoke included), and run
#               the few whose fault the sanitizers hide again in a build without them
#   make bench  set up, build optimised, run the benchmarks
#   make fuzz   set up, build the fuzz targets, fuzz each for FUZZ_SECONDS

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 300
FUZZ_SMOKE ?= 20
TEST_DIR := build/test
TEST_OPT_DIR := build/test-opt
RELEASE_DIR := build/release
FUZZ_DIR := build/fuzz
CMAKE_GEN := -G Ninja

.PHONY: setup build-test build-test-opt build-release build-fuzz test run run-markdown bench fuzz clean

setup:
	scripts/setup

build-test: setup
	cmake -S . -B $(TEST_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTENO_SANITIZE=ON -DTENO_WEBDRIVER=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

# The tests labelled "optimised" again without the sanitizers, which hide their fault: a test build
# (WebDriver allowed) with only the programs those tests use, optimised as a release is but without
# its debug information, which would make this build take half as long again. Their fault shows in
# about two runs of three, so make test runs each up to three times, stopping at a failure.
OPT_FLAGS := -O2 -DNDEBUG
build-test-opt: setup
	cmake -S . -B $(TEST_OPT_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTENO_WEBDRIVER=ON \
	  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$(OPT_FLAGS)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(OPT_FLAGS)"
	cmake --build $(TEST_OPT_DIR) -j $(JOBS) --target tenodorix_optimised_tests

build-release: setup
	cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTENO_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

build-fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTENO_FUZZ=ON -DTENO_FUZZ_SMOKE_SECONDS=$(FUZZ_SMOKE)
	cmake --build $(FUZZ_DIR) -j $(JOBS)

test: build-test build-test-opt build-fuzz
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)
	cd $(TEST_OPT_DIR) && ctest --output-on-failure --no-tests=error -L optimised --repeat until-fail:3
	cd $(FUZZ_DIR) && ctest --output-on-failure -j $(JOBS)

run: build-release
	scripts/run-demo $(RELEASE_DIR)

run-markdown: build-release
	$(RELEASE_DIR)/tenopenno/app/window/tenopenno samples/welcome.md

bench: build-release
	bench/run $(RELEASE_DIR)

fuzz:
	$(MAKE) build-fuzz FUZZ_SMOKE=$(FUZZ_SECONDS)
	cd $(FUZZ_DIR) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build
