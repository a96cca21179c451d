// The version resource that every program and library of the suite carries
// in its own file: the section is read from the program file, so it cannot
// live in a shared library alone. The linker keeps the section ("retain")
// although nothing refers to it by name.
#include "CvVersion.h"

// clang-format off
#define CV_VR(key, value) key "\0" value "\0"
__attribute__((section("cv_version"), used, retain)) static const char cvVersionResource[] =
    CV_VR("CompanyName", CV_PRODUCT_NAME)
    CV_VR("FileDescription", CV_PRODUCT_NAME " backup suite")
    CV_VR("FileVersion", CV_VERSION_TEXT)
    CV_VR("LegalCopyright", "Copyright (C) the " CV_PRODUCT_NAME " authors")
    CV_VR("ProductName", CV_PRODUCT_NAME)
    CV_VR("ProductVersion", CV_VERSION_TEXT);
// clang-format on
