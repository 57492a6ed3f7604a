#pragma once
// Included first by every public header of the component Quendix::db, whose target alone defines
// QUENDIX_COMPONENT_DB: a program that includes one without the component stops here, by its name,
// rather than at link time with undefined references.
#ifndef QUENDIX_COMPONENT_DB
#error \
    "This header belongs to the Quendix component db: add db to the components of find_package(Quendix) and link Quendix::db."
#endif
