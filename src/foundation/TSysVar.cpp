/*
 * Defines the one settings record shared by the whole run.
 */
#include "TSysVar.h"

TSysVar SysVar;
