BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all run test clean

all:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Plays the bundled cases in build/play; the copy is made once, so the
# installation answers kept there persist between runs.
run: all
	@if [ ! -d $(BUILD)/play ]; then cp -r cases $(BUILD)/play; fi
	@cd $(BUILD)/play && ../wardround

test: all
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
