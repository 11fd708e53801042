/*
 * Defines the one shared importable-page list that the header declares.
 */
#include "TImportPerson.h"

namespace PersonImport {

TArrImportPerson PersonImportConfig;

} // namespace PersonImport
