// The leaf of the test chain: needs nothing.
extern "C" int lfl_leaf_value() { return 1; }
