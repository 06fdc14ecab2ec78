#pragma once
// A data folder whose log lost the end of its last page, as after a cut copy.

#include <QString>

namespace horalog::testing {

// Creates the data folder's files, writes rows log rows (cards 1000 to 1049 from 26 June 2004
// on, one a second) and cuts 512 bytes off the log file.
void WriteDamagedLog(const QString& folder, int rows);

}  // namespace horalog::testing
