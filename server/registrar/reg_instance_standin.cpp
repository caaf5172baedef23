#include "server/registrar/reg_instance_standin.h"

std::map<str, reg_instance> reg_ins;
