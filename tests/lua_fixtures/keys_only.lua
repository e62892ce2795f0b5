-- No string for translators at all.
return { width = 3 }
