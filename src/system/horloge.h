// The clock, as the pages date the run that wrote them.
#pragma once

#include <string>

namespace norl {

// The run's start as the pages give it, AAAA-MM-JJ HH:MM in local time: now, or the time
// SOURCE_DATE_EPOCH names when it is set to a whole number of seconds since 1970 (UTC), up
// to the end of year 9999; any other value of it is ignored. With the variable set, two runs
// on the same tapes write the same bytes.
std::string ReadRunStart();

}  // namespace norl
