// The unit that builds a precompiled header: its target compiles nothing else.
