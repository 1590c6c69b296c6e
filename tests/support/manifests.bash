# SPDX-License-Identifier: MIT
# Sourced by the tests that run cmake --install into scratch prefixes. Each
# such install rewrites the build tree's install manifests with the scratch
# paths, and the README removes an installation by its manifest: the
# manifests of a real install are kept aside and put back, and those that
# did not exist before are removed again.
#
#   saveManifests BUILD_DIR KEEP_DIR     before the first install
#   restoreManifests BUILD_DIR KEEP_DIR  at the end (in the EXIT trap)

saveManifests() {
    local build=$1 keep=$2 manifest
    mkdir -p "$keep"
    for manifest in "$build"/install_manifest*.txt; do
        if [ -f "$manifest" ]; then cp -p "$manifest" "$keep/"; fi
    done
}

restoreManifests() {
    local build=$1 keep=$2 manifest
    for manifest in "$build"/install_manifest*.txt; do
        if [ -f "$manifest" ] && [ ! -f "$keep/${manifest##*/}" ]; then rm -f "$manifest"; fi
    done
    for manifest in "$keep"/install_manifest*.txt; do
        if [ -f "$manifest" ]; then cp -p "$manifest" "$build/"; fi
    done
}
