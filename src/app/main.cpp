// norl: audits the pages recorded on one tape from its session listings.
#include "app/app.h"

int main(int argc, char** argv) { return norl::NorlMain(argc, argv, norl::LectureStruct{}); }
