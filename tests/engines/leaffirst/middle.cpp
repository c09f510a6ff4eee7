// Needs the leaf.
extern "C" int lfl_leaf_value();
extern "C" int lfl_middle_value() { return lfl_leaf_value() + 1; }
