#!/bin/sh
# Compiles one firmware object through a cache that every application built
# from this tree shares:
#   object_cache.sh CACHE_DIR GENERATED_HEADER OBJECT SOURCE COMPILER FLAGS...
# runs COMPILER FLAGS -MMD -MP -c SOURCE -o OBJECT, unless an object made from
# the same text is cached. The key is what the compiler proper sees: the
# flags other than include paths and SOURCE preprocessed (CACHE_DIR is one
# compiler's).
# Applications differ in their generated header and include paths, but a
# module's preprocessed text only differs where they change what it
# includes or tests; the header's own path (it holds only macros, so no
# object names it) and the working directory are left out of the key. An
# object taken from the cache is the compiled one but for the directory its
# debug information names as the compilation's: that of the application
# that compiled it first.
set -eu
cache=$1 header=$2 object=$3 source=$4
shift 4
flags=
skip=
for word in "$@"; do
    if [ -n "$skip" ]; then skip=; continue; fi
    case $word in
        -I*) ;;
        -include) skip=1 ;;
        *) flags="$flags $word" ;;
    esac
done
# The preprocessor run also writes the dependency file. A failed run
# matches no cached object, and the compiler then reports why.
[ -d "${object%/*}" ] || mkdir -p "${object%/*}"
key=$({
    printf '%s\n' "$source$flags"
    "$@" -E -fno-working-directory -MMD -MP -MT "$object" -MF "${object%.o}.d" "$source" -o - 2>/dev/null ||
        echo failed
} | grep -vF "\"$header\"" | sha256sum)

# The compiler's warnings are kept beside the object and shown again when
# it is taken from the cache, as the compilation would have shown them.
cached=$cache/${key%% *}.o
if [ -f "$cached" ]; then
    cp "$cached" "$object"
    [ ! -s "$cached.stderr" ] || cat "$cached.stderr" >&2
else
    status=0
    "$@" -MMD -MP -c "$source" -o "$object" 2>"$object.stderr" || status=$?
    cat "$object.stderr" >&2
    if [ "$status" -ne 0 ] && grep -q 'stack-usage=' "$object.stderr"; then
        limit=$(printf '%s\n' "$@" | sed -n 's/^-Werror=stack-usage=//p')
        echo "note: the stack guard catches frames of at most $limit bytes: put the buffer in" \
            "static memory, or raise STACK_GUARD_SIZE in the Makefile" >&2
    fi
    if [ "$status" -ne 0 ]; then
        rm -f "$object.stderr"
        exit "$status"
    fi
    mkdir -p "$cache"
    mv -f "$object.stderr" "$cached.stderr.$$"
    mv -f "$cached.stderr.$$" "$cached.stderr"
    cp "$object" "$cached.$$"
    mv -f "$cached.$$" "$cached"
fi
