/* SPDX-License-Identifier: MIT */
/* Lists the echo areas of a node's configuration and the links of each, the
   way a node program in C uses the installed library, then a few fields that
   the typed functions do not offer, through the generic accessor.

     consumer-c FILE   reads FILE
     consumer-c        finds the configuration as the ostrel programs do

   On a configuration with errors it prints the diagnostics on standard
   error and ends with exit status 1. */
#include <stdio.h>
#include <string.h>

#include <ostrel/ostrel.h>

static void printText(const char *label, const ostrel_value *v) {
    printf("%s %s\n", label, v->kind == OSTREL_TEXT ? v->text : "(none)");
}

int main(int argc, char **argv) {
    ostrel_config *c = ostrel_load(argc > 1 ? argv[1] : NULL);
    ostrel_value config, field, areas, area, useAka, downlinks, entry, link;
    char address[8];
    size_t i, j, length;

    if (!c) return 1;
    if (ostrel_failed(c)) {
        for (i = 0; i < ostrel_diagnostic_count(c); ++i) fprintf(stderr, "%s\n", ostrel_diagnostic(c, i));
        ostrel_free(c);
        return 1;
    }
    if (strcmp(ostrel_version(), OSTREL_VERSION_STRING) != 0) return 1;

    for (i = 0; i < ostrel_echoarea_count(c); ++i) {
        const ostrel_area *a = ostrel_echoarea_at(c, i);
        printf("%s %s", ostrel_area_name(a), ostrel_area_path(a) ? ostrel_area_path(a) : "(passthrough)");
        for (j = 0; j < ostrel_area_link_count(a); ++j) {
            /* The whole address through a buffer that is too short for it. */
            length = ostrel_link_address(ostrel_area_link_at(a, j), address, sizeof address);
            printf(" %s(%lu)", address, (unsigned long)length);
        }
        printf("\n");
    }
    if (ostrel_find_link(c, "2:345/1xyz") != NULL) return 1;
    printf("uplink %s\n", ostrel_link_name(ostrel_find_link(c, "2:345/1")));

    if (!ostrel_config_value(c, &config)) return 1;
    ostrel_field(&config, "sysop", &field);
    printText("sysop", &field);
    ostrel_field(&config, "location", &field);
    printText("location", &field);
    ostrel_field(&config, "echoarea", &areas);
    for (i = 0; ostrel_element(&areas, i, &area); ++i) {
        ostrel_field(&area, "useAka", &useAka);
        ostrel_field(&area, "downlinks", &downlinks);
        printf("%s useAka %s", ostrel_area_name(ostrel_value_area(&area)), useAka.address);
        for (j = 0; ostrel_element(&downlinks, j, &entry); ++j) {
            ostrel_field(&entry, "link", &link);
            ostrel_field(&link, "password", &field);
            printf(", %s%s", ostrel_link_name(ostrel_value_link(&link)), field.secret ? " (password)" : "");
        }
        printf("\n");
    }
    ostrel_free(c);
    return 0;
}
