# A CSV of `rows` data rows and 10 columns of mixed kinds: whole numbers, reals, short texts, a
# quoted text with a comma, and empty fields. Deterministic, so every run reads the same bytes.
BEGIN {
    print "id,code,price,ratio,name,city,note,count,flag,day"
    cities[0] = "Oslo"; cities[1] = "Bergen"; cities[2] = "Trondheim"; cities[3] = "Stavanger"
    x = 12345
    for (i = 1; i <= rows; i++) {
        x = (x * 69069 + 1) % 4294967296
        printf "%d,%d,%.2f,%.6f,name %d,%s,", i, x % 100000, (x % 1000000) / 100, (x % 997) / 997, x % 5000, cities[x % 4]
        if (x % 5 == 0) printf "\"a, b\","; else if (x % 5 == 1) printf ","; else printf "plain,"
        printf "%d,%d,2024-%02d-%02d\n", x % 300, x % 2, 1 + x % 12, 1 + x % 28
    }
}
