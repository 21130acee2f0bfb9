// A listing mapped into memory while the reader walks it: one listing at a time in the
// process, whose pages a SIGBUS handler watches (projection_posix.cpp); Windows reads every
// listing in blocks (projection_windows.cpp).
#pragma once

#include <cstddef>

namespace norl {

// A listing mapped into memory, read-only: its n bytes from p.
struct ProjectionStruct {
  const char* p = nullptr;
  std::size_t n = 0;
  void* pReserve = nullptr;  // the span of address space held for it
  std::size_t nReserve = 0;
};

// Maps the whole listing open on fd, which the caller reads until UnmapListing; one listing
// at a time. False when the system cannot, or will not (an empty file, no room left for
// it, a system without mappings): the caller reads the file instead.
bool MapListingFd(int fd, ProjectionStruct* pProj);
void UnmapListing(ProjectionStruct* pProj);
// Gives back the memory of the mapped bytes nDebut to nFin, read already. They can still
// be read: the system maps them again.
void DropMappedPages(const ProjectionStruct& proj, std::size_t nDebut, std::size_t nFin);
// True when a page of the mapped listing failed (it shrank or its disk failed) since it was
// mapped; its pages from there on then read as zeros.
bool MappingFailed();
// How many bytes from the start of the mapping the file still holds: the mapping's size, less
// what it lost since it was mapped (it shrank, or a page failed). Bytes past them read as
// zeros.
std::size_t MappedBytesKept(int fd, const ProjectionStruct& proj);

}  // namespace norl
