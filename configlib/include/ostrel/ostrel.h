/* SPDX-License-Identifier: MIT */
/* ostrel configuration library: the C interface (C99 and later, and C++).

   ostrel_load() reads the node's configuration into a handle that owns the
   record; every other function reads through it and copies nothing. Nothing
   here prints, ends the process or lets an exception out: a NULL handle, an
   index past the end or a name that is no field gives the documented
   failure value (NULL, 0 or a value of kind OSTREL_NONE). Every pointer that
   a function returns stays valid until ostrel_free() of the handle it came
   from. A handle may be read by several threads at once; libostrel-c(3)
   describes it all. */
#ifndef OSTREL_OSTREL_H
#define OSTREL_OSTREL_H

#include <stddef.h>

#include <ostrel/version.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ostrel_config ostrel_config;
typedef struct ostrel_link ostrel_link;
typedef struct ostrel_area ostrel_area;

/* The library's version at run time, "MAJOR.MINOR.PATCH". */
OSTREL_API const char *ostrel_version(void);

/* Loading. A NULL path: found as the programs find it. NULL only when out
   of memory; a load that fails gives a handle with its diagnostics. */
OSTREL_API ostrel_config *ostrel_load(const char *path);
/* Non-zero when the load reported an error. */
OSTREL_API int ostrel_failed(const ostrel_config *c);
OSTREL_API size_t ostrel_diagnostic_count(const ostrel_config *c);
/* "FILE:LINE: error: MESSAGE", as ostrel-check prints it. */
OSTREL_API const char *ostrel_diagnostic(const ostrel_config *c, size_t i);
/* NULL is allowed. */
OSTREL_API void ostrel_free(ostrel_config *c);

/* Links. After a failed load the handle holds no record: no links, no areas. */
OSTREL_API size_t ostrel_link_count(const ostrel_config *c);
OSTREL_API const ostrel_link *ostrel_link_at(const ostrel_config *c, size_t i);
/* The address read strictly, its domain ignored; NULL when none. */
OSTREL_API const ostrel_link *ostrel_find_link(const ostrel_config *c, const char *address);
OSTREL_API const char *ostrel_link_name(const ostrel_link *l);
/* snprintf-like: the length of "2:5020/1.0", whatever the size. */
OSTREL_API size_t ostrel_link_address(const ostrel_link *l, char *buffer, size_t size);

/* Echo areas. */
OSTREL_API size_t ostrel_echoarea_count(const ostrel_config *c);
OSTREL_API const ostrel_area *ostrel_echoarea_at(const ostrel_config *c, size_t i);
OSTREL_API const char *ostrel_area_name(const ostrel_area *a);
/* As stored; NULL for a passthrough area. */
OSTREL_API const char *ostrel_area_path(const ostrel_area *a);
OSTREL_API size_t ostrel_area_link_count(const ostrel_area *a);
OSTREL_API const ostrel_link *ostrel_area_link_at(const ostrel_area *a, size_t i);

/* Every field of every record, by the names that ostrel2json writes. */
typedef enum ostrel_kind {
    OSTREL_NONE = 0,   /* nothing: no such field or element */
    OSTREL_NULL,       /* a field that holds nothing: an absent text, reference or setting */
    OSTREL_NUMBER,     /* number: every number, flag and enumeration */
    OSTREL_BOOLEAN,    /* number: 1 (on) or 0 (off), an on/off setting that was given */
    OSTREL_TEXT,       /* text and size: a text, or the one character of a group */
    OSTREL_ADDRESS,    /* address, type and id; its fields zone, net, node, point, domain */
    OSTREL_RECORD,     /* type and id; its fields by name (a sub-record, or the one a reference names) */
    OSTREL_LIST        /* size and id; its elements by position */
} ostrel_kind;

typedef struct ostrel_value {
    ostrel_kind kind;
    int secret;              /* non-zero for a password: never show or log it */
    long long number;        /* OSTREL_NUMBER, OSTREL_BOOLEAN */
    const char *text;        /* OSTREL_TEXT: NUL-terminated bytes */
    size_t size;             /* OSTREL_TEXT: the bytes of text; OSTREL_LIST: the elements */
    const char *type;        /* OSTREL_RECORD, OSTREL_ADDRESS: "Config", "Link", "Area", "Address", ...;
                                OSTREL_LIST: its elements', also "Text" or "uint8_t" */
    const void *id;          /* OSTREL_RECORD, OSTREL_ADDRESS, OSTREL_LIST: the same for the same record or list */
    char address[44];        /* OSTREL_ADDRESS: "zone:net/node.point", the point always written */
    int internal_;           /* the library's own */
} ostrel_value;

/* The records that the typed handles name, as values. Each returns 1, or 0
   with out->kind OSTREL_NONE (for NULL, or a configuration that failed). */
OSTREL_API int ostrel_config_value(const ostrel_config *c, ostrel_value *out);
OSTREL_API int ostrel_link_value(const ostrel_link *l, ostrel_value *out);
OSTREL_API int ostrel_area_value(const ostrel_area *a, ostrel_value *out);

/* The field `name` of a record or address: 1, or 0 with out->kind OSTREL_NONE. */
OSTREL_API int ostrel_field(const ostrel_value *record, const char *name, ostrel_value *out);
/* The i-th field, in declaration order: its name, or NULL past the last. */
OSTREL_API const char *ostrel_field_at(const ostrel_value *record, size_t i, ostrel_value *out);
/* The i-th element of a list: 1, or 0 with out->kind OSTREL_NONE. */
OSTREL_API int ostrel_element(const ostrel_value *list, size_t i, ostrel_value *out);

/* A record value as a typed handle, or NULL when it is no link (no message area). */
OSTREL_API const ostrel_link *ostrel_value_link(const ostrel_value *v);
OSTREL_API const ostrel_area *ostrel_value_area(const ostrel_value *v);

#ifdef __cplusplus
}
#endif

#endif
