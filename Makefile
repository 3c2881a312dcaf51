# The two commands of the README: `make demo` and `make test`. Both install missing Debian
# packages when run as root (else name them and stop), configure and build.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo clean windows test-windows

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) > $(BUILD).configure.log 2>&1 \
		|| (cat $(BUILD).configure.log; exit 1)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	@mkdir -p demo-out
	@$(BUILD)/tools/zeph-render/zeph-render -o demo-out/frame-%05d.png
	@echo "demo frames written to $(CURDIR)/demo-out/"

# The 32-bit Windows products (movfx.dll, zephm.dll, zeph-render.exe) cross-built with
# MinGW-w64, and their tests under Wine; scripts/ci-windows installs what they need first.
windows:
	@JOBS=$(JOBS) WIN32_STEPS=build scripts/ci-windows

test-windows:
	@JOBS=$(JOBS) scripts/ci-windows

clean:
	@rm -rf $(BUILD) $(BUILD).configure.log demo-out
