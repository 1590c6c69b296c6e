/* SPDX-License-Identifier: MIT */
/* Writes a node's whole configuration as the JSON document of ostrel2json -s,
   through nothing but the generic accessor of the C interface: each record's
   fields by the names and in the order the accessor gives them. The test
   suite compares the two documents, so a field that C cannot reach, or
   reaches under another name or as another value, shows.

     dump FILE     the document on standard output; exit status 1 and the
                   diagnostics on standard error when the load failed

   The references are written as the document writes them, as positions in
   the lists they point into, found by the records' ids. */
#include <stdio.h>
#include <string.h>

#include <ostrel/ostrel.h>

static ostrel_value config;

static void string(const char *bytes, size_t size) {
    size_t i;
    putchar('"');
    for (i = 0; i < size; ++i) {
        unsigned char byte = (unsigned char)bytes[i];
        switch (byte) {
        case '"': fputs("\\\"", stdout); break;
        case '\\': fputs("\\\\", stdout); break;
        case '\n': fputs("\\n", stdout); break;
        case '\t': fputs("\\t", stdout); break;
        case '\r': fputs("\\r", stdout); break;
        case '\b': fputs("\\b", stdout); break;
        case '\f': fputs("\\f", stdout); break;
        default:
            if (byte >= 0x20 && byte <= 0x7E) putchar(byte);
            else printf("\\u%04x", byte);
        }
    }
    putchar('"');
}

/* The position of the element `id` in the configuration's list `name`, or -1. */
static long position(const char *name, const void *id) {
    ostrel_value list, element;
    size_t i;
    if (!ostrel_field(&config, name, &list)) return -1;
    for (i = 0; ostrel_element(&list, i, &element); ++i)
        if (element.id == id) return (long)i;
    return -1;
}

static void value(const ostrel_value *v, int isField, int inConfig);

static void record(const ostrel_value *r) {
    ostrel_value field;
    const char *name;
    size_t i;
    putchar('{');
    for (i = 0; (name = ostrel_field_at(r, i, &field)) != NULL; ++i) {
        if (i > 0) putchar(',');
        string(name, strlen(name));
        putchar(':');
        value(&field, 1, r->id == config.id);
    }
    if (r->kind == OSTREL_ADDRESS) {
        fputs(",\"text\":", stdout);
        string(r->address, strlen(r->address));
    }
    putchar('}');
}

/* A record that a field of another record names: the configuration's own
   records (the embedded areas) are written whole, the others by position. */
static void reference(const ostrel_value *r) {
    ostrel_value badarea;
    long at = -1;
    const char *list = NULL;
    if (strcmp(r->type, "Link") == 0) list = "link";
    else if (strcmp(r->type, "Pack") == 0) list = "pack";
    if (list) {
        at = position(list, r->id);
        if (at >= 0) printf("%ld", at);
        else fputs("null", stdout);
        return;
    }
    if (strcmp(r->type, "Area") == 0) {
        if (ostrel_field(&config, "badarea", &badarea) && badarea.id == r->id) {
            fputs("\"badarea\"", stdout);
        } else if ((at = position("echoarea", r->id)) >= 0) {
            printf("\"echoarea:%ld\"", at);
        } else if ((at = position("localarea", r->id)) >= 0) {
            printf("\"localarea:%ld\"", at);
        } else {
            fputs("null", stdout);
        }
        return;
    }
    record(r);
}

static void list(const ostrel_value *l) {
    ostrel_value element;
    size_t i;
    if (strcmp(l->type, "uint8_t") == 0) {   /* bytes, as hexadecimal */
        putchar('"');
        for (i = 0; ostrel_element(l, i, &element); ++i) printf("%02x", (unsigned)element.number);
        putchar('"');
        return;
    }
    putchar('[');
    for (i = 0; ostrel_element(l, i, &element); ++i) {
        if (i > 0) putchar(',');
        value(&element, 0, 0);
    }
    putchar(']');
}

static void value(const ostrel_value *v, int isField, int inConfig) {
    long at;
    switch (v->kind) {
    case OSTREL_NULL: fputs("null", stdout); break;
    case OSTREL_NUMBER: printf("%lld", v->number); break;
    case OSTREL_BOOLEAN: fputs(v->number ? "true" : "false", stdout); break;
    case OSTREL_TEXT: string(v->text, v->size); break;
    case OSTREL_ADDRESS:
        /* An own address that a field names is written by its position. */
        at = isField ? position("address", v->id) : -1;
        if (at >= 0) printf("%ld", at);
        else record(v);
        break;
    case OSTREL_RECORD:
        if (isField && !inConfig) reference(v);
        else record(v);
        break;
    case OSTREL_LIST: list(v); break;
    default: fputs("\"?\"", stdout); break;
    }
}

int main(int argc, char **argv) {
    ostrel_config *c;
    size_t i;
    if (argc != 2) {
        fputs("usage: dump FILE\n", stderr);
        return 2;
    }
    c = ostrel_load(argv[1]);
    if (!c) {
        fputs("dump: out of memory\n", stderr);
        return 1;
    }
    if (ostrel_failed(c) || !ostrel_config_value(c, &config)) {
        for (i = 0; i < ostrel_diagnostic_count(c); ++i) fprintf(stderr, "%s\n", ostrel_diagnostic(c, i));
        ostrel_free(c);
        return 1;
    }
    record(&config);
    putchar('\n');
    ostrel_free(c);
    return 0;
}
