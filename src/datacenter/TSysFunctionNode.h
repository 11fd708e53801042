#pragma once

#include "TSysFunction.h"

// One node of the function tree in depth-first order: the function and its
// depth (0 for the first level). A list of these, read in one statement and
// built in memory, is what the function tree is filled from.
class TSysFunctionNode
{
public:
    TSysFunction Function;
    int Depth = 0;
};
