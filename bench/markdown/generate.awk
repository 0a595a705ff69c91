# Writes a deterministic Markdown document of about `size` bytes: headings, paragraphs with inline
# styles and links, nested lists, quotes, tables and long fenced code blocks in several languages.
# Words are drawn with a skewed distribution so repeated words are common but not everything.
function rnd() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 }
function word(   i) { i = int(nwords * rnd() * rnd()); return words[i] }
function sentence(n,   s, k) { s = word(); for (k = 1; k < n; k++) s = s " " word(); return s }
function inline_text(n,   s, k, w, r) {
    s = ""
    for (k = 0; k < n; k++) {
        w = word(); r = rnd()
        if (r < 0.05) w = "**" w "**"
        else if (r < 0.09) w = "_" w "_"
        else if (r < 0.12) w = "`" w "()`"
        else if (r < 0.14) w = "[" w "](https://example.org/" w ")"
        else if (r < 0.15) w = "~~" w "~~"
        else if (r < 0.16) w = "<b>" w "</b>"
        s = s (k ? " " : "") w
    }
    return s
}
function code_block(   lang, lines, k, r) {
    r = int(rnd() * 5)
    if (r == 0) { lang = "python"; print "```python"
        for (k = 0; k < 40; k++) printf "def %s_%d(x, y=%d):\n    return x * %d + len(\"%s\")  # %s\n", word(), k, k, k, word(), word()
    } else if (r == 1) { lang = "cpp"; print "```cpp"
        for (k = 0; k < 40; k++) printf "static int %s_%d(const std::vector<int>& v) { return v.size() + 0x%x; } // %s\n", word(), k, k * 7, word()
    } else if (r == 2) { lang = "js"; print "```js"
        for (k = 0; k < 40; k++) printf "const %s%d = async (a) => { await fetch('%s'); return a ?? %d.5; };\n", word(), k, word(), k
    } else if (r == 3) { lang = "sql"; print "```sql"
        for (k = 0; k < 40; k++) printf "select count(*), %s from t%d where id > %d and name = '%s'; -- %s\n", word(), k, k, word(), word()
    } else { lang = "rust"; print "```rust"
        for (k = 0; k < 40; k++) printf "fn %s_%d(v: &Vec<u32>) -> Option<u64> { Some(v.len() as u64 + %d) }\n", word(), k, k
    }
    print "```"
}
BEGIN {
    seed = 42
    split("the of and to in is that for it as with was on be by this are from at or an which not have but " \
          "data file value table query index layout render parse token buffer window cursor scroll width height " \
          "alpha beta gamma delta epsilon zeta theta lambda sigma omega vector matrix tensor kernel module", w, " ")
    nwords = 0
    for (i in w) words[nwords++] = w[i]
    for (i = 0; i < 400; i++) words[nwords++] = "term" i
    written = 0; section = 0
    while (written < size) {
        section++
        printf "## Section %d %s\n\n", section, sentence(3)
        for (p = 0; p < 3; p++) { t = inline_text(60); print t; print ""; written += length(t) }
        print "- " inline_text(8); print "- " inline_text(8); print "  - " inline_text(6); print "  - " inline_text(6)
        print "1. " inline_text(8); print "2. " inline_text(8); print ""
        print "> " inline_text(20); print ">"; print "> " inline_text(15); print ""
        print "| name | kind | size | note |"; print "|:-----|:----:|-----:|------|"
        for (r = 0; r < 6; r++) printf "| %s | %s | %d | %s |\n", word(), word(), int(rnd() * 10000), inline_text(4)
        print ""
        code_block(); print ""
        written += 4000
    }
}
