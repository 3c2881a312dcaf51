// movfx.so itself: the exports come from movfx_core, linked whole into the module. Loading the
// module runs only static construction (the font library lock of the text nodes); nothing else.
