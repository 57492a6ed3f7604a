#pragma once
// Included first by every public header of the component Quendix::update, whose target alone
// defines QUENDIX_COMPONENT_UPDATE: a program that includes one without the component stops here,
// by its name, rather than at link time with undefined references.
#ifndef QUENDIX_COMPONENT_UPDATE
#error \
    "This header belongs to the Quendix component update: add update to the components of find_package(Quendix) and link Quendix::update."
#endif
