# The two commands of the README: `make demo` and `make test`. Both install missing Debian
# packages when run as root (else name them and stop), configure and build.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Warnings stop the build only when asked (CI runs `make test WERROR=ON`).
WERROR ?= OFF
SANITIZE ?= none
# CMake's own make runs inherit this: no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build test check test-farm test-i386 demo clean windows test-windows

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOVFX_WERROR=$(WERROR) \
		$(CMAKE_FLAGS) > $(BUILD).configure.log 2>&1 \
		|| (cat $(BUILD).configure.log; exit 1)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The tests without the benchmarks: only what the suite runs is built (the target movfx_tests),
# and the benchmarks' smoke runs (label bench) are left out. One room of zeph-render alone:
# `cmake --build build --target zeph_render_graph_tests && ctest --test-dir build -L graph`.
check: configure
	@cmake --build $(BUILD) --target movfx_tests -j $(JOBS)
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE bench

# The recipes of examples/farm/ for real (tests/farm): GNU parallel, and a Slurm cluster of one
# node started in a temporary folder for the test; installs Slurm and munge first.
test-farm: build
	@scripts/install-deps farm
	@ctest --test-dir $(BUILD) --output-on-failure -L recipes

# The same suite built for 32-bit x86 Linux (-m32): the boundary records at their 32-bit offsets
# and the 32-bit size_t paths (SANITIZE=asan adds an ASan+UBSan run). Installs the i386 packages
# it needs first.
test-i386:
	@JOBS=$(JOBS) BUILD=$(BUILD)-i386 WERROR=$(WERROR) SANITIZE=$(SANITIZE) scripts/ci-i386

# Builds only the tool and the modules (not the tests and benchmarks), quietly: the build's output
# is kept in $(BUILD).demo.log and shown only when the build fails.
demo: configure
	@echo "building zeph-render, movfx and movfx-media (log: $(BUILD).demo.log)"
	@cmake --build $(BUILD) --target zeph-render movfx -j $(JOBS) > $(BUILD).demo.log 2>&1 \
		|| (cat $(BUILD).demo.log; exit 1)
	@mkdir -p demo-out
	@$(BUILD)/tools/zeph-render/zeph-render -y -o demo-out/frame-%05d.png
	@echo "demo frames written to $(CURDIR)/demo-out/"

# The 32-bit Windows products (movfx.dll, zephm.dll, zeph-render.exe) cross-built with
# MinGW-w64, and their tests under Wine; scripts/ci-windows installs what they need first.
windows:
	@JOBS=$(JOBS) WIN32_STEPS=build scripts/ci-windows

test-windows:
	@JOBS=$(JOBS) scripts/ci-windows

clean:
	@rm -rf $(BUILD) $(BUILD).configure.log $(BUILD)-i386* demo-out
