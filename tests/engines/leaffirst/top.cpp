// Needs the middle and the leaf.
extern "C" int lfl_leaf_value();
extern "C" int lfl_middle_value();
extern "C" int lfl_top_value() { return lfl_middle_value() + lfl_leaf_value() + 1; }
