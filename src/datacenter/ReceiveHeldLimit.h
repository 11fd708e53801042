#pragma once

#include <QtGlobal>

// The most memory one receive may hold at once of what it received, in bytes
// (the setting MaxReceiveHeldMB): the ceiling of every ReaderBudget of a
// receive and of what it builds from its reads, and what one photo, one ini
// file or one ".mta" part may take.
qint64 ReceiveHeldLimit();
