#pragma once
// Stand-in: goes when the last table loader that uses it reads its real records.
// Table loading for tables whose record layout is not read yet: the file is opened through the
// mount list ("NotFound:" + name when missing) and its header and key block are checked
// ("Failed Load:" + name when refused). Every table so loaded is noted in order.
#include <string>
#include <vector>

namespace thv {

void LoadPlaceholderTable(const std::string& name);
// The names loaded so far, in order.
std::vector<std::string>& PlaceholderTableJournal();

} // namespace thv
