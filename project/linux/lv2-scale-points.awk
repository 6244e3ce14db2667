# Gives each scale point of the LV2 plug-in's description the value the plug-in reads for it. The framework
# writes the points of a choice at 0 to 1 but its range in the parameter's own units (0 to 3 for four calls),
# so a host's menu would send "Grunzen" as 0.33, which the plug-in reads as "Nach Alter". The i-th of n points
# of a parameter from min to max is min + i * (max - min) / (n - 1). One description block is read at a time,
# up to the line that ends it with " .".
{ block[++lines] = $0 }
/lv2:minimum/ { minimum = $2 + 0 }
/lv2:maximum/ { maximum = $2 + 0 }
/rdf:value/ { ++points }
/ \.$/ { flush() }
END { flush() }

function flush(    i, k) {
    k = 0
    for (i = 1; i <= lines; ++i) {
        if (block[i] ~ /rdf:value /) {
            sub(/rdf:value [^ ;]+/, "rdf:value " sprintf("%g", minimum + k * (maximum - minimum) / (points - 1)), block[i])
            ++k
        }
        print block[i]
    }
    lines = 0
    points = 0
    minimum = 0
    maximum = 1
}
