/* An application with one warning in its own code: an unused variable. */
int main(void)
{
    int unused;
    return 0;
}
