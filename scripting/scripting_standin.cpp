#include "scripting/scripting_standin.h"

void init_scripting() {}

void js_pbx_init() {}
