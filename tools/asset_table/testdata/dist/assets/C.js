export const c = "C";
