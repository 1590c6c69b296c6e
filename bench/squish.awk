# SPDX-License-Identifier: MIT
# The Squish lines of the echo areas of an ostrel configuration, in one pass,
# as an administrator would write it instead of running ostrel2squish:
#
#   LC_ALL=C awk -f squish.awk node.cfg > echoareas.cfg
#
# It reads the own addresses (for -a and the default address) and the
# echoarea statements and nothing else; its lines equal the EchoArea lines of
# ostrel2squish for any configuration that loads without error and has no
# include statements.

# "zone:net/node.point" of an address text, the form the -p switch takes.
function addressKey(text,    i, zone, net, node, point) {
    i = index(text, "@")
    if (i) text = substr(text, 1, i - 1)
    i = index(text, ":")
    zone = substr(text, 1, i - 1) + 0
    text = substr(text, i + 1)
    i = index(text, "/")
    net = substr(text, 1, i - 1) + 0
    text = substr(text, i + 1)
    i = index(text, ".")
    if (i) {
        node = substr(text, 1, i - 1) + 0
        point = substr(text, i + 1) + 0
    } else {
        node = text + 0
        point = 0
    }
    return zone ":" net "/" node "." point
}

BEGIN {
    # Area options that take the next word as their value (-b, -p, -$m, -a,
    # -g and -d are handled on their own).
    split("lr lw dupecheck dupesize dupehistory r w l", names, " ")
    for (n in names) takesValue[names[n]] = 1
    mainAka = ""
}

{
    # A "#" at the start, or the first "#" of the line after a blank, begins a comment.
    hash = index($0, "#")
    if (hash) {
        if ($1 ~ /^#/) next
        if (substr($0, hash - 1, 1) == " ") $0 = substr($0, 1, hash - 1)
    }
    keyword = tolower($1)
}

keyword == "address" {
    key = addressKey($2)
    own[key] = 1
    if (mainAka == "") mainAka = key
    next
}

keyword == "echoarea" {
    name = $2
    file = $3
    type = tolower(file) == "passthrough" ? "passthrough" : "msg"
    description = ""
    hasDescription = 0
    group = "0"
    purge = 0
    max = 0
    aka = mainAka
    afterLink = 0
    for (i = 4; i <= NF; i++) {
        word = $i
        if (substr(word, 1, 1) == "-") {
            option = tolower(substr(word, 2))
            # Right after a link word, -r, -w and -mn belong to that link.
            if (afterLink && (option == "r" || option == "w" || option == "mn")) continue
            afterLink = 0
            if (option == "b") {
                type = tolower($(++i))
            } else if (option == "p") {
                purge = $(++i) + 0
            } else if (option == "$m") {
                max = $(++i) + 0
            } else if (option == "g") {
                group = substr($(++i), 1, 1)
            } else if (option == "a") {
                key = addressKey($(++i))
                if (key in own) aka = key
            } else if (option == "d") {
                text = $(++i)
                while (substr(text, length(text)) != "\"" && i < NF) text = text " " $(++i)
                description = substr(text, 2, length(text) - 2)
                hasDescription = 1
            } else if (option in takesValue) {
                i++
            }
        } else {
            afterLink = 1   # a link word
        }
    }
    line = "EchoArea " name
    if (type == "passthrough") {
        line = line " -0"
    } else {
        line = line " " file
        if (type == "squish") line = line " -$"
    }
    if (hasDescription) line = line " -$n\"" description "\""
    if (group != "0") line = line " -$g" group
    if (purge != 0) line = line " -$d" purge
    if (max != 0) line = line " -$m" max
    print line " -p" aka
}
