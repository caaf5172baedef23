#include "web/system_files_standin.h"

void reload_system_file(const str& name) { (void)name; }
