// Listings are read in blocks on Windows; the mapped reading is for POSIX systems.
#include "system/projection.h"

namespace norl {

bool MapListingFd(int, ProjectionStruct*) { return false; }
void UnmapListing(ProjectionStruct*) {}
void DropMappedPages(const ProjectionStruct&, std::size_t, std::size_t) {}
std::size_t MappedBytesKept(int, const ProjectionStruct& proj) { return proj.n; }
bool MappingFailed() { return false; }

}  // namespace norl
