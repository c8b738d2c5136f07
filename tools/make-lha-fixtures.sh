#!/bin/sh
# Makes the LHA test archives under tests/data/lha with a real LHA archiver (jlha, Debian
# package jlha-utils), so that the reader is tested against what LHA tools write.
#   tools/make-lha-fixtures.sh [output folder]
# The archives are committed; run this again only to change them.
set -eu

out=${1:-$(dirname "$0")/../tests/data/lha}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A past log in CP932 with CR LF line ends, varied enough that the LZ coders emit real
# Huffman blocks (about 9 KB).
i=1
while [ $i -le 120 ]; do
    printf 'No.%d 投稿者：名無しさん%d 日付：2003/%02d/%02d %02d:%02d\r\n' \
        $i $((i * 7 % 13)) $((i % 12 + 1)) $((i % 28 + 1)) $((i % 24)) $((i * 17 % 60))
    printf '本文 %d 行目。①「%s」ｶﾀｶﾅ\r\n' $i "$(printf '%x' $((i * 2654435761 % 4294967296)))"
    i=$((i + 1))
done | iconv -f UTF-8 -t CP932 > sample.txt
printf 'second member\r\n' > second.log
iconv -f UTF-8 -t CP932 > kako.txt <<'TXT'
過去ログの二つ目
TXT
: > empty.txt
cp kako.txt 過去ログ.txt
touch -d '2003-04-05 06:07:08' ./*

archive() { # name switches files...
    name=$1; shift; sw=$1; shift
    rm -f "$name"
    jlha "a$sw" "$name" "$@" > /dev/null
}

for level in 0 1 2; do
    archive "lv${level}-lh0.lzh" "${level}z" sample.txt
    for m in 5 6 7; do
        archive "lv${level}-lh${m}.lzh" "${level}o${m}" sample.txt
    done
done
# Several members: the first one matching a pattern is the one read. The Japanese member
# name is stored in CP932 (switch y).
archive multi.lzh 2y sample.txt second.log 過去ログ.txt
archive empty-first.lzh 2 empty.txt second.log
# A CP932 name whose second byte is 0x5C, the folder separator of level 0 and 1 headers.
printf 'soft\r\n' > ソフト.txt
touch -d '2003-04-05 06:07:08' ソフト.txt
for level in 0 1 2; do
    archive "sjis-lv${level}.lzh" "${level}y" ソフト.txt
done

cp ./*.lzh sample.txt "$out/"
ls -l "$out"
