# The Windows zip (make windows-zip).
